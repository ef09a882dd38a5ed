#pragma once
// Sample-file headings: mapping a heading to its sample table column and checking the
// heading line of a file before it is uploaded. The operations are class operations of
// TSample (sunit_5_records.h); the pieces below are shared with their tests.
#include "sunit_5_records.h"

#include <QByteArray>
#include <QList>

// Column of a heading that names a column the server fills itself.
inline constexpr char kReservedSampleColumn[] = "__reserved__";

// A heading as compared: characters 0 to 32 trimmed at both ends, then any run of the
// byte-order-mark bytes EF, BB and BF removed at both ends, then ASCII upper case.
QByteArray NormaliseSampleHeading(const QByteArray &heading);

// Splits a heading line strictly at commas: blanks belong to the items, an item that
// begins with a double quote runs to its closing quote (a doubled quote stands for one),
// a trailing comma adds an empty item and an empty line gives no items. Bytes stay bytes.
QList<QByteArray> SplitSampleHeadingLine(const QByteArray &line);
