# Compiled at every start, and last of it, so that every setting and limit above has its
# value: the web server's request, or the check from a shell.

# A copy cut short says so, before any mail can go.
exit cut_short() unless script_whole();
# Run from a shell, the script checks its own installation instead.
exit shell(@ARGV) unless exists $ENV{GATEWAY_INTERFACE} || exists $ENV{REQUEST_METHOD};

my $response = eval { handle_request() };
$response = failure_page("$@") unless defined $response;
binmode STDOUT;
# An answer to HEAD is the head alone.
print defined $ENV{REQUEST_METHOD} && $ENV{REQUEST_METHOD} eq 'HEAD' ? $response->[0] : @{$response};
# The visitor's page is out before anything else is done.
close STDOUT;
drain_body() if $request{unread_body};
send_on_spooled($request{mail_went_from})
    if defined $request{mail_went_from} && spool_waiting($request{mail_went_from});
exit 0;
