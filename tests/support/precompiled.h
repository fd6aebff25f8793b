#pragma once

#include "common/win32.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>
