#!/usr/bin/perl
print "placeholder\n";
