// The compiled part of Boost.JSON, for the Windows build (Debian ships it only for Linux).
#include <boost/json/src.hpp>
