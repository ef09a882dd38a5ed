// Feeds arbitrary text to the CSV reader, trimming or keeping outer white space as the
// first byte says. Whatever loads must write and read back to the same text.
#include "mvcsv.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    TCSVOptions opt;
    opt.trimOuterWhiteSpace = data[0] & 1;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TCSVDataSet ds;
    try {
        LoadDataSetFromCsv(ds, input, opt);
    } catch (const EMVError &) {
        if (ds.active())
            std::abort();
        return 0;
    }
    const QByteArray once = SaveDataSetToCsv(ds);
    // A first field name that itself begins with U+FEFF reads back as a byte order mark.
    if (once.startsWith("\xEF\xBB\xBF"))
        return 0;
    TCSVDataSet again;
    LoadDataSetFromCsv(again, once); // written text keeps its white space quoted
    if (again.recordCount() != ds.recordCount() || SaveDataSetToCsv(again) != once)
        std::abort();
    return 0;
}
