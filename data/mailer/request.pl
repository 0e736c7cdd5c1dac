# The usual request, compiled at every start: the limits, the environment for the mail
# program, and the road of an ordinary urlencoded post from its body to the thanks page.

my $MAX_BODY = 1_000_000;
my $MAX_FIELDS = 1_000;
my $MAX_NAME = 100;
my $MAX_SPOOLED = 1_000;

# Taint mode (a -T on the first line) refuses to start programs under an inherited PATH.
$ENV{PATH} = '/usr/sbin:/usr/bin:/bin';
delete @ENV{qw(IFS CDPATH ENV BASH_ENV)};

# Patterns kept as strings are compiled when a request first uses them, not at every start.
my $ATOM = q{[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+};
my $LABEL = '[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?';

# Set when a request is answered without reading its body: some web servers lose the page
# unless the script takes the rest of the body before it ends.
my $unread_body = 0;
# The private folder of a request whose own form mail went: mail waiting in its spool goes on
# after the page.
my $mail_went_from;

# Past a file size limit a write fails and is handled, instead of the signal ending the script
# without a page.
$SIG{XFSZ} = 'IGNORE';

sub handle_request {
    # The usual request, a POST of the plain urlencoded type with a length of plain digits
    # within the limit, is read here; request_fields sorts out every other one.
    my ($method, $type, $length) =
        map { defined $ENV{$_} ? $ENV{$_} : '' } qw(REQUEST_METHOD CONTENT_TYPE CONTENT_LENGTH);
    my ($fields, $refusal) =
           $method eq 'POST'
        && $type eq 'application/x-www-form-urlencoded'
        && $length =~ /\A[1-9][0-9]{0,6}\z/
        && $length <= $MAX_BODY ? body_fields($length, undef) : request_fields($method, $type, $length);
    return $refusal if $refusal;
    return empty_page() unless @{$fields};

    # A robot fills in every field it finds; it gets the thanks page and nothing is sent.
    my @trap = grep { $_->[0] eq $HONEYPOT } @{$fields};
    if (@trap) {
        return honeypot_page($fields) if grep { $_->[1] ne '' } @trap;
        $fields = [grep { $_->[0] ne $HONEYPOT } @{$fields}];
    }

    my @site = address_list($RECIPIENTS);
    return no_recipient_page() unless @site;

    my %filled = map { $_->[1] =~ /\S/ ? ($_->[0] => 1) : () } @{$fields};
    my @missing = grep { !$filled{$_} } required_names($REQUIRED);
    return missing_page(\@missing, $fields) if @missing;

    my @emails = distinct(map { $_->[0] eq 'email' && $_->[1] =~ /\S/ ? trim($_->[1]) : () } @{$fields});
    my $visitor = @emails == 1 ? valid_address($emails[0]) : undef;
    return bad_email_page() if @emails && !defined $visitor;

    my @to = $recipient eq 'to' ? chosen_recipient($fields, \@site) : @site;
    return recipient_refused_page() unless @to;

    my $lines = join q{}, map { "$_->[0]: " . indented($_->[1]) . "\n" } @{$fields};
    my $mail = mail_text(to => \@to, from => $to[0], reply_to => $visitor, subject => $SUBJECT, body => $lines);
    my $private = private_dir();
    # The form mail reaches only the site's own addresses, so it goes even when the budget
    # cannot be kept; a reply to a stranger goes only when every limit holds.
    my ($budget, $kept) = budget($private, 1);
    my $failure = $budget ? send_mail($mail, $to[0]) : 'the sending budget of this hour is spent';
    return keep_page($private, $mail, $failure, !$budget) if $failure;
    $mail_went_from = $private;

    send_reply($private, $visitor, $to[0]) if $SEND_REPLY eq '1' && defined $visitor && $kept;

    return thanks_page($fields);
}
