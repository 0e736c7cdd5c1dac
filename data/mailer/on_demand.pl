# Compiled at every start: the one way to the code that few requests need. Perl spends more
# time compiling this script than running a usual request, so the parts that request does not
# use (other kinds of request, refusals and error pages, the spool, the reply, the check from
# a shell) wait after __DATA__, where the build writes them from their files. The first
# call of any sub among them compiles them all, and later calls go straight to the sub;
# callers do not know which half a sub is in.

my $on_demand_compiled;

sub AUTOLOAD {
    our $AUTOLOAD;
    (my $name = $AUTOLOAD) =~ s/\A.*:://;
    if (!$on_demand_compiled) {
        $on_demand_compiled = 1;
        eval on_demand_code() or die "the code for uncommon requests does not compile: $@";
    }
    my $sub = main->can($name);
    die sprintf "Undefined subroutine &main::%s called at %s line %d.\n", $name, (caller)[1, 2] unless $sub;
    goto &{$sub};
}
