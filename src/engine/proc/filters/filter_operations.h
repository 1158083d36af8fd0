#pragma once
// The registration functions of the filter operations (builtin_operations.cpp calls each once).
#include "engine/proc/filters/blur.h"
#include "engine/proc/filters/bump_map.h"
#include "engine/proc/filters/custom_filter.h"
#include "engine/proc/filters/denoise.h"
#include "engine/proc/filters/geometry_ops.h"
#include "engine/proc/filters/gradient_map.h"
#include "engine/proc/filters/median.h"
#include "engine/proc/filters/morphology.h"
#include "engine/proc/filters/soft_shadow.h"
