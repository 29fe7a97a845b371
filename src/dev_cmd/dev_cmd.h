#pragma once
// Device queries: versions, pairing address and boot id.

#include "dev_cmd/pair_query.h"
#include "dev_cmd/version_query.h"
