# Compiled on first use: the line for the web server's error log, which a request that goes
# well never writes.

# One line for the web server's error log, which some servers write as it comes: the
# script's name and the time first.
sub warn_line {
    my ($text) = @_;
    $text =~ s/[\r\n]+/ /g;
    my @now = gmtime;
    printf {*STDERR} "%s %04d-%02d-%02d %02d:%02d:%02d UTC: %s\n", script_file(), $now[5] + 1900, $now[4] + 1,
        @now[3, 2, 1, 0], $text;
    return;
}

# The script's file name, without its folder.
sub script_file {
    (my $file = $0) =~ s{.*/}{};
    return $file;
}
