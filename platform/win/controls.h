// Controls (static, button, entry field, slider, graphic button) and dialogs.
#pragma once

#include "platform/types.h"
