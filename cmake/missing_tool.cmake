# Run by a test whose tool was not found at configure time: it fails and says which.
#   cmake -DWHAT=... -P missing_tool.cmake
message(FATAL_ERROR "${WHAT}")
