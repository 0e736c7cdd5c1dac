#!/usr/bin/perl
# Changes settings kept by hand in a saved script, each on its own line, as an author would in
# an editor: perl set_settings.pl SCRIPT NAME=VALUE... (VALUE as Perl source: '...' or 100).
# The one way the tests, the end-to-end chain and the benchmarks edit them.
use strict;
use warnings;

my ($script, @settings) = @ARGV;
die "usage: $0 SCRIPT NAME=VALUE...\n" unless defined $script && @settings;
open my $in, '<:raw', $script or die "$script: $!\n";
my $text = do { local $/; <$in> };
close $in;
for (@settings) {
    my ($name, $value) = /\A([A-Z_]+)=(.*)\z/s or die "not NAME=VALUE: $_\n";
    # A script that had the setting elsewhere would run with its own value: stop instead.
    $text =~ s/^my \$\Q$name\E = [^\n]*;\n/my \$$name = $value;\n/m
        or die "$script sets no \$$name on a line of its own\n";
}
my $mode = (stat $script)[2] & 07777;
open my $out, '>:raw', $script or die "$script: $!\n";
print {$out} $text or die "$script: $!\n";
close $out or die "$script: $!\n";
chmod $mode, $script or die "$script: $!\n";
