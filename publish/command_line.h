#pragma once

#include <string>

namespace vantrel::publish {

// `vantrel --publish FILE.cgi [URL] [options]`: publishes from a shell and exits 0 when the
// script is in place, 1 when publishing failed, 2 for a command line it cannot follow.
// `knownHostsFile` is the program's own; messages follow --language or the locale.
int runPublishCommand(int argc, char **argv, const std::string &knownHostsFile);

} // namespace vantrel::publish
