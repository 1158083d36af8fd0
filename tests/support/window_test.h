#pragma once
// Base of the tests that drive the main window and its dialogs: every test starts from empty
// settings in English, and message boxes are answered with `answer` instead of being shown,
// their texts kept in `messages`. Header only: used by the GUI suite alone.
#include "services/settings/settings_store.h"
#include "services/translation/translator.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace kestrova::test {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(settingsFilePath());
        LoadTranslationsFrom(QApplication::applicationDirPath() + "/transl.dt", "en");
        setMessageDlgHook([this](const MessageDlgRequest& r) {
            messages.push_back(r.message);
            return answer;
        });
    }
    void TearDown() override { setMessageDlgHook({}); }

    std::vector<QString> messages;
    int answer = mrOk;
};

} // namespace kestrova::test
