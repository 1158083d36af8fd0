// Fuzz target of the project record reader: reads every record of the input as a project file
// would be read, then parses each record's description. Damaged input must end in an error,
// never a crash, a hang or an allocation the input cannot justify.
#include "engine/document/document.h"
#include "engine/io/kstv/kstv_record.h"
#include "engine/io/kstv/project_description.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    kestrova::kstv::Input in(buffer, buffer.size());
    try {
        for (int records = 0; in.bytesLeft() > 0 && records < 64; ++records) {
            kestrova::Document document;
            kestrova::kstv::RecordInfo info;
            kestrova::kstv::readRecord(in, document, false, &info);
            kestrova::ReadProjectParametersFromFileDescription(document, info.description);
            (void)document.canvasSize();
        }
    } catch (const kestrova::kstv::KstvError&) {
    }
    return 0;
}
