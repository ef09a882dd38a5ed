#pragma once
// Dataset packets: the binary form in which whole tables travel to and from the server.
#include "mvdataset.h"

#include <QByteArray>

// Loads a packet into a closed dataset, replacing its definitions and rows; it ends open,
// on its first row. A dataset that is open is left as it is. Raises EStreamError
// ("The data-stream format is not recognized", or a read error) and leaves the dataset
// closed on a bad packet.
void LoadDataSetFromPacket(TMVDataSet &ds, const QByteArray &packet);

// Writes the whole dataset (all rows, filter ignored, in index order, change log included).
QByteArray SaveDataSetToPacket(TMVDataSet &ds);

extern const char *const kDataStreamNotRecognized;   // "The data-stream format is not recognized"
