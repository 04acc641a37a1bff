#pragma once
// The memory a parsed document lives in: documents live for one command, so their values are
// taken from a bump arena of mapped blocks and released all at once with the last reference.
#include <boost/json/storage_ptr.hpp>

namespace config {

boost::json::storage_ptr make_document_arena();

}  // namespace config
