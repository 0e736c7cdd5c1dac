#!/usr/bin/perl
# The least a form mailer can do, as a yardstick for the generated script: parse an
# urlencoded body, pipe one mail to the mail program, print a page. Core Perl only, and
# warnings on without loading warnings.pm, as the script has them.
use strict;
BEGIN { $^W = 1 }

my $mail_program = $ENV{VANTREL_BENCH_MAIL_PROGRAM};
my $body = '';
read(STDIN, $body, $ENV{CONTENT_LENGTH} || 0);

my @fields;
for my $pair (split /&/, $body) {
    my ($name, $value) = map { my $s = $_; $s =~ tr/+/ /; $s =~ s/%([0-9A-Fa-f]{2})/chr hex $1/ge; $s }
        split(/=/, $pair, 2), '';
    push @fields, [$name, $value];
}

my $text = "To: site\@example.nl\nSubject: Formulier\n\n" . join('', map { "$_->[0]: $_->[1]\n" } @fields);
open(my $mail, '|-', $mail_program, '-t', '-oi') or die "cannot start $mail_program: $!\n";
print {$mail} $text;
close($mail) or die "$mail_program failed\n";

print "Status: 200 OK\nContent-Type: text/html; charset=UTF-8\n\n",
    "<!DOCTYPE html><html><body><p>Uw e-mail is verstuurd!</p></body></html>\n";
