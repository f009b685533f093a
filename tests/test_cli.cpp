#include "cli_harness.h"

#include <gtest/gtest.h>
