// Feeds arbitrary bytes to the packet reader. It must never crash or run out of
// memory; whatever loads must save and load again to the same packet, and every field
// of every row must give its text without raising.
#include "mvpacket.h"

#include <cstdint>
#include <cstdlib>

static void walk(TMVDataSet &ds)
{
    for (ds.first(); !ds.eof(); ds.next())
        for (int i = 0; i < ds.fieldCount(); ++i) {
            (void)ds.field(i)->asString();
            (void)ds.field(i)->value();
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    TMVDataSet ds;
    try {
        LoadDataSetFromPacket(ds, input);
    } catch (const EMVError &) {
        if (ds.active())
            std::abort(); // a failed load leaves the dataset closed
        return 0;
    }
    walk(ds);
    if (ds.fieldCount() > 0) {
        // A name that cannot serve as an index or locate name is refused with an error.
        try {
            ds.setIndexFieldNames(ds.fieldDefs()[0].name);
            walk(ds);
            ds.first();
            if (!ds.eof())
                (void)ds.locate(ds.fieldDefs()[0].name, ds.field(0)->value(), loCaseInsensitive);
        } catch (const EDatabaseError &) {}
    }
    ds.setIndexFieldNames(QString());
    const QByteArray once = SaveDataSetToPacket(ds);
    TMVDataSet again;
    LoadDataSetFromPacket(again, once);
    if (SaveDataSetToPacket(again) != once)
        std::abort();
    return 0;
}
