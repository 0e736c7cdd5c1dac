# Compiled at every start, and last of it, so that every setting and limit above has its
# value: the web server's request, or the check from a shell.

# Run from a shell, the script checks its own installation instead.
exit shell(@ARGV) unless exists $ENV{GATEWAY_INTERFACE} || exists $ENV{REQUEST_METHOD};

my $response = eval { handle_request() };
$response = failure_page("$@") unless defined $response;
binmode STDOUT;
print @{$response};
drain_body() if $unread_body;
exit 0;
