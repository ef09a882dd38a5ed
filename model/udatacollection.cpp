/*
 * Defines the process-wide data-collection service pointer, which starts as null.
 */
#include "udatacollection.h"

IDataCollection *DataCollection = nullptr;
