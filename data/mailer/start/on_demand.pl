# Compiled at every start: the one way to the code that few requests need. Perl spends more
# time compiling this script than running a usual request, so the parts that request does not
# use (other kinds of request, pages and their texts, the served form, the spool, the reply,
# the check from a shell) wait after __DATA__, where the build writes them from their files.
# The first call of a sub among them compiles the part that holds it, and later calls go
# straight to the sub; callers do not know where a sub is.

# The text after __DATA__, the number of the line before it, and the parts compiled so far.
my ($on_demand, $on_demand_line, %on_demand_compiled);

# The script's last line, which the build writes: a copy cut short on its way to the web
# server (an upload that broke off) lacks it, and with it parts that a request may need.
my $LAST_LINE = '# --- End of the script: a copy without this line was cut short ---';

# Whether the text ends in the last line, give or take the line ends a Save adds; it comes
# by reference, for it may be the whole code kept for later.
sub ends_whole {
    my ($text) = @_;
    my $at = rindex ${$text}, $LAST_LINE;
    return $at >= 0 && substr(${$text}, $at + length $LAST_LINE) !~ /\S/;
}

# Whether the script ends in its last line; cheap, for every request asks before anything
# is sent.
sub script_whole {
    return 0 unless defined fileno DATA;
    my ($at, $end) = (tell DATA, q{});
    my $whole = seek(DATA, -16 - length $LAST_LINE, 2) && read(DATA, $end, 16 + length $LAST_LINE) && ends_whole(\$end);
    seek DATA, $at, 0;
    return $whole ? 1 : 0;
}

# A script cut short answers with this alone, for the code of every other page may be lost.
sub cut_short {
    my $what = 'the script was cut short on its way to the server (it lacks its last line)';
    print {*STDERR} "$0: $what: upload it again whole, in binary mode\n";
    return 1 unless exists $ENV{GATEWAY_INTERFACE} || exists $ENV{REQUEST_METHOD};
    binmode STDOUT;
    print "Status: 500 Internal Server Error\r\nCache-Control: no-store\r\n",
        "Content-Type: text/plain; charset=UTF-8\r\n\r\n",
        "Dit formulier is niet goed op de server gezet. Er is niets verzonden.\n",
        "This form is not installed correctly on the server. Nothing was sent.\n";
    return 0;
}

sub AUTOLOAD {
    our $AUTOLOAD;
    # A call from a statement that touched the visitor's text passes on its taint.
    my ($name) = $AUTOLOAD =~ /([^:]+)\z/;
    if (!defined $on_demand) {
        ($on_demand, $on_demand_line) = on_demand_text();
        die "the script was cut short on its way to the server: upload it again whole\n"
            unless ends_whole(\$on_demand);
    }
    my $at = index $on_demand, "\nsub $name {";
    if ($at >= 0) {
        # The build starts each part with a line "## part NAME LINES": LINES after __DATA__
        # come before it.
        my $begin = rindex $on_demand, "\n## part ", $at;
        if (!$on_demand_compiled{$begin}++) {
            my $end = index $on_demand, "\n## part ", $at;
            $end = length $on_demand if $end < 0;
            # The script's own text, which taint mode counts as input like any file.
            my ($code) = substr($on_demand, $begin + 1, $end - $begin - 1) =~ /\A(.*)\z/s;
            my $line = $on_demand_line + 1 + ($code =~ /\A## part \S+ ([0-9]+)\n/ ? $1 : 0);
            eval "#line $line \"" . __FILE__ . "\"\n$code\n1;" or die "the part that holds $name does not compile: $@";
        }
    }
    my $sub = main->can($name);
    die sprintf "Undefined subroutine &main::%s called at %s line %d.\n", $name, (caller)[1, 2] unless $sub;
    goto &{$sub};
}
