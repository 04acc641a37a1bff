#!/bin/sh
# The client the conformance suite runs: Morvane's test of the server at the address the suite
# appends, signing in when asked, with the sign-in address fetched instead of shown in a browser.
# MORVANE names the executable.
exec env MORVANE_BROWSER=http "$MORVANE" call test_server "{\"entry\": {\"type\": \"http\", \"url\": \"$1\"}, \"signIn\": true}"
