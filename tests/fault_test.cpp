#include "program_runner.h"

#include <gtest/gtest.h>
