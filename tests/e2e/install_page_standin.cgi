#!/usr/bin/perl
# Stands in for the form mailer's installation page until the script has one of its own:
# GET ?install with Accept rating JSON first answers the status as JSON, with the same
# members, judging the private folder as the script does (made when missing, then owner,
# mode 0700, no link); anything else answers a page of the form's two hidden fields.
# The test fills in the two paths below.
use strict;
use warnings;

my $PRIVATE_DIR  = '@PRIVATE_DIR@';
my $MAIL_PROGRAM = '@MAIL_PROGRAM@';

sub folder_reason {
    mkdir $PRIVATE_DIR, 0700 or return 'cannot_create' unless lstat $PRIVATE_DIR;
    lstat $PRIVATE_DIR or return 'missing';
    return 'link'         if -l _;
    return 'not_a_folder' unless -d _;
    my (undef, undef, $mode, undef, $uid) = lstat _;
    return 'other_owner'  if $uid != $>;
    return 'mode'         if ($mode & oct 7777) != oct 700;
    return 'not_writable' unless -w _;
    return q{};
}

my $accept = $ENV{HTTP_ACCEPT} || q{};
my ($json) = $accept =~ m{application/json\s*(?:;\s*q=([0-9.]+))?};
my ($html) = $accept =~ m{text/html\s*(?:;\s*q=([0-9.]+))?};
my $wants_json = $accept =~ m{application/json} && (defined $json ? $json : 1) > ($accept =~ m{text/html} ? (defined $html ? $html : 1) : 0);
if (grep { $_ eq 'install' } split /[&;]/, $ENV{QUERY_STRING} || q{} and $wants_json) {
    my $reason = folder_reason();
    my $user = getpwuid $>;
    my $flag = sub { $_[0] ? 'true' : 'false' };
    print "Status: 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nCache-Control: no-store\r\n\r\n";
    printf '{"script":"vantrel-mailer","version":"1.1","mail_program":%s,"private_folder":%s,'
        . '"private_folder_reason":"%s","private_folder_path":"%s","user":"%s","replies":%s}' . "\n",
        $flag->(-x $MAIL_PROGRAM), $flag->($reason eq q{}), $reason, $PRIVATE_DIR, $user, $flag->($reason eq q{});
    exit;
}
print "Status: 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n",
    qq{<form method="post"><input type="hidden" name="form_lang" value="en"></form>\n};
