// Menus, accelerator tables, keyboard messages and rectangle tracking.
#pragma once

#include "platform/types.h"
