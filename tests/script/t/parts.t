# The form mailer's source parts as real Perl: compiled together with every line seen, every
# sub that is called defined somewhere, Perl::Critic at severity 4 and perltidy over each
# part, and Perl::Critic over a saved script as an author uploads it.
use strict;
use warnings;
use Test::More;
use File::Basename qw(basename dirname);
use File::Temp ();
use MailerTest;

my @parts = split ' ', ($ENV{VANTREL_MAILER_PARTS} || '');
ok(@parts > 1, 'the parts are named in VANTREL_MAILER_PARTS') or BAIL_OUT('no parts');
my $top = dirname(__FILE__) . '/../../..';
my $profile = dirname(__FILE__) . '/../perlcriticrc';

# Every part as plain code, in the build's order, each line numbered as in its own file: what
# the build keeps as text for later compiling is compiled here at once, each part of it in a
# block of its own, as the script compiles it, so that a lexical of another such part fails.
my $joined = File::Temp->new(SUFFIX => '.pl');
for my $part (@parts) {
    my $text = '#line 1 "' . basename($part) . qq{"\n} . slurp($part);
    print {$joined} $part =~ m{/on_demand/[^/]+\z} ? "{\n$text}\n" : $text;
}
close $joined;

for my $flags ([], ['-T']) {
    my $out = `perl @$flags -c $joined 2>&1`;
    is($out, "$joined syntax OK\n", "perl @$flags -c: all parts compile without a word of warning");
}

subtest 'every sub that is called is defined in a part' => sub {
    # perl itself lists what the code calls, so that a misspelt name fails here rather than
    # on the first request that reaches it.
    my %seen;
    for (`perl -MO=Xref,-r $joined 2>/dev/null`) {
        my (undef, undef, undef, $package, $type, $name, $event) = split ' ';
        $seen{$event}{$name} = 1 if defined $event && $package eq 'main' && $type eq '&';
    }
    ok(keys %{ $seen{subused} || {} }, 'the calls were listed');
    # The build writes on_demand_text, which reads the parts it keeps after __DATA__.
    my @missing = grep { !$seen{subdef}{$_} && $_ ne 'on_demand_text' } keys %{ $seen{subused} || {} };
    is_deeply([sort @missing], [], 'no call of a missing sub');
};

# The first part holds the script's use strict; the others run under it in the one file.
for my $part (@parts) {
    my $name = basename($part);
    my $exclude = $part eq $parts[0] ? '' : '--exclude RequireUseStrict';
    # Each part is a piece of the one program, not a module.
    my $report = `perlcritic --quiet --profile $profile --program-extensions .pl $exclude $part 2>&1`;
    is($? >> 8, 0, "$name: no Perl::Critic violation at severity 4") or diag $report;
    my $tidy = `perltidy --profile=$top/.perltidyrc -st $part 2>&1`;
    ok($? == 0 && $tidy eq slurp($part), "$name: as perltidy lays it out") or diag "perltidy -b $part";
}

my $script = generate(reply => 1, show => 1, variable => 1, recipient => 'a@site.nl');
my $report = `perlcritic --quiet --profile $profile $script 2>&1`;
is($? >> 8, 0, 'a saved script: no Perl::Critic violation at severity 4') or diag $report;

done_testing;
