#include "low/c.h"
#include "beside/d.h"
