#include "mvproperties.h"
