#include "low/toy_engine.h"
