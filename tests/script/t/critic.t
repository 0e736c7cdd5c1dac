# Perl::Critic at severity 4 over a saved script and over the code it compiles on first use,
# with the profile beside these tests that names each deliberate exception.
use strict;
use warnings;
use Test::More;
use File::Basename qw(dirname);
use File::Temp ();
use MailerTest;

my $profile = dirname(__FILE__) . '/../perlcriticrc';
my $script = generate(reply => 1, show => 1, variable => 1, recipient => 'a@site.nl');
my ($code) = slurp($script) =~ /<<'(VANTREL_\w+_CODE)';\n(.*?)^\1\r?\n/ms ? ($2) : ();
ok(defined $code && $code =~ /^sub \w+/m, 'the code compiled on first use found') or BAIL_OUT('no such code');
# The code runs inside the script, under its strict; as a file of its own it says so itself.
my $code_file = File::Temp->new(SUFFIX => '.pl');
print {$code_file} "#!/usr/bin/perl\nuse strict;\n$code";
close $code_file;

for my $part ([script => $script], ['code compiled on first use' => $code_file->filename]) {
    my ($what, $file) = @$part;
    my $report = `perlcritic --quiet --profile $profile $file 2>&1`;
    is($? >> 8, 0, "$what: no violation at severity 4") or diag $report;
}

done_testing;
