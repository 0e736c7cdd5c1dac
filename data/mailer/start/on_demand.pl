# Compiled at every start: the one way to the code that few requests need. Perl spends more
# time compiling this script than running a usual request, so the parts that request does not
# use (other kinds of request, pages and their texts, the served form, the spool, the reply,
# the check from a shell) wait after __DATA__, where the build writes them from their files.
# The first call of a sub among them compiles the part that holds it, and later calls go
# straight to the sub; callers do not know where a sub is.

# The text after __DATA__, the number of the line before it, and the parts compiled so far.
my ($on_demand, $on_demand_line, %on_demand_compiled);

sub AUTOLOAD {
    our $AUTOLOAD;
    # A call from a statement that touched the visitor's text passes on its taint.
    my ($name) = $AUTOLOAD =~ /([^:]+)\z/;
    ($on_demand, $on_demand_line) = on_demand_text() if !defined $on_demand;
    my $at = index $on_demand, "\nsub $name {";
    if ($at >= 0) {
        # The build starts each part with a line "## part NAME".
        my $begin = rindex $on_demand, "\n## part ", $at;
        if (!$on_demand_compiled{$begin}++) {
            my $end = index $on_demand, "\n## part ", $at;
            $end = length $on_demand if $end < 0;
            my $line = $on_demand_line + (substr($on_demand, 0, $begin + 1) =~ tr/\n//);
            eval "#line $line \"" . __FILE__ . "\"\n" . substr($on_demand, $begin + 1, $end - $begin - 1) . "\n1;"
                or die "the part that holds $name does not compile: $@";
        }
    }
    my $sub = main->can($name);
    die sprintf "Undefined subroutine &main::%s called at %s line %d.\n", $name, (caller)[1, 2] unless $sub;
    goto &{$sub};
}
