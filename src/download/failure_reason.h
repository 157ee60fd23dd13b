#pragma once
// Why a download ended without a file: the protocol's failure reasons, under
// the download's own name.
#include "bridge/protocol.h"

namespace tarnel::download {

using protocol::FailureReason;
using protocol::ReasonText;

}  // namespace tarnel::download
