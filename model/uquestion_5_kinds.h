#pragma once
// Every question class, for callers that test or create a particular kind.
#include "uquestion_5.h"
#include "uquestion_5_kindcodes.h"
#include "uquestion_5_block.h"
#include "uquestion_5_choice.h"
#include "uquestion_5_controls.h"
#include "uquestion_5_grid.h"
#include "uquestion_5_numeric.h"
#include "uquestion_5_opentext.h"
#include "uquestion_5_scale.h"
#include "uquestion_5_tasks.h"
