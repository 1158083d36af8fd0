// Every label and word choice of the format parameter table is listed for translation.
#include "engine/io/format_params.h"
#include "project/export/format_param_texts.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kestrova;

TEST(FormatParamTexts, EveryLabelAndWordChoiceIsListed) {
    const QStringList& listed = formatParamTranslatableTexts();
    static const QRegularExpression word("[A-Za-z]{2,}");
    for (const FormatParamSpec& spec : formatParamSpecs()) {
        EXPECT_TRUE(listed.contains(QString::fromUtf8(spec.label))) << spec.label;
        if (!spec.choices)
            continue;
        for (const QString& choice : QString::fromUtf8(spec.choices).split('|')) {
            // Choices are split on '|'. Only those with two ASCII letters in a row and no ':' must
            // be listed, so other choices are not checked.
            if (word.match(choice).hasMatch() && !choice.contains(':')) {
                EXPECT_TRUE(listed.contains(choice)) << choice.toStdString();
            }
        }
    }
}
