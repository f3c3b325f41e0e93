#pragma once

#include <vector>

#include "multipart.h"
#include "sim_data.h"

namespace orv::sim {

// Answers one billing API request. Refusals (bad signature, wrong password, foreign service)
// come back as {"result":"error","message":...} with HTTP 200, as a client area does.
Json handleApiRequest(const SimData& data, const std::vector<FormField>& fields);

// The signature the client must send for `email` under the data's constants.
std::string expectedSignature(const SimData& data, const std::string& email);

}  // namespace orv::sim
