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

# The state of this request, one place for what one step learns and a later one needs:
#   answer_json     set when the request asks for JSON, as a form sent by JavaScript does;
#   language        the visitor's language, nl or en, for every text the script itself shows
#                   (the author's own texts stay as typed); found when a page first needs it,
#                   unless the form names it;
#   token           the time token that the form again carries, so that the time the form
#                   was first served stays;
#   files_left_out  the names of the file fields whose files were not mailed, for the page;
#   unread_body     set when the request is answered without reading its body: some web
#                   servers lose the page unless the script takes the rest before it ends;
#   mail_went_from  the private folder of a request whose own form mail went: mail waiting in
#                   its spool goes on after the page.
my %request = (answer_json => 0, unread_body => 0);

# Past a file size limit a write fails and is handled, instead of the signal ending the script
# without a page.
$SIG{XFSZ} = 'IGNORE';

# The fields the served form carries for the script itself: never mailed.
my $LANGUAGE_FIELD = 'form_lang';
my $TIME_FIELD = 'form_time';

sub handle_request {
    # The usual request, a POST of the plain urlencoded type with a length of plain digits
    # within the limit, is read here; request_fields sorts out every other one.
    my ($method, $type, $length) =
        map { defined $ENV{$_} ? $ENV{$_} : '' } qw(REQUEST_METHOD CONTENT_TYPE CONTENT_LENGTH);
    $request{answer_json} = prefers_json() if index($ENV{HTTP_ACCEPT} || q{}, 'json') >= 0;
    # A post from a page of a site that is not listed is refused before anything is read or
    # sent. A page of the script's own site names its host, as the Host header does.
    if ($method eq 'POST' && defined $ENV{HTTP_ORIGIN}) {
        my $host = defined $ENV{HTTP_HOST} ? $ENV{HTTP_HOST} : q{};
        my $refusal = $ENV{HTTP_ORIGIN} =~ m{\Ahttps?://\Q$host\E\z} ? undef : foreign_origin_page();
        if ($refusal) {
            $request{unread_body} = 1;
            return $refusal;
        }
    }
    my ($fields, $refusal) =
           $method eq 'POST'
        && $type eq 'application/x-www-form-urlencoded'
        && $length =~ /\A[1-9][0-9]{0,6}\z/
        && $length <= $MAX_BODY ? body_fields($length, undef) : request_fields($method, $type, $length);
    return $refusal if $refusal;

    # The fields the script put into its own form, apart from what the visitor typed.
    my (%own, @typed);
    for (@{$fields}) {
        if ($_->[0] eq $HONEYPOT || $_->[0] eq $LANGUAGE_FIELD || $_->[0] eq $TIME_FIELD) {
            push @{$own{$_->[0]}}, $_->[1];
        }
        else {
            push @typed, $_;
        }
    }
    $request{language} = visitor_language($own{$LANGUAGE_FIELD}[0]) if $own{$LANGUAGE_FIELD};
    return empty_page() unless @typed || $own{$HONEYPOT};

    # A robot fills in every field it finds: it gets the thanks page and nothing is sent, as
    # does a post with a time token this script did not sign.
    return honeypot_page(\@typed) if grep { $_ ne q{} } @{$own{$HONEYPOT} || []};
    my ($private, $token, $token_again);
    if ($own{$TIME_FIELD}) {
        $private = private_dir();
        ($token, my $state) = defined $private ? checked_token($private, $own{$TIME_FIELD}) : ();
        return forged_token_page(\@typed) if defined $state && $state eq 'forged';
        $token_again = $state;
    }
    return empty_page() unless @typed;

    my @site = address_list($RECIPIENTS);
    return no_recipient_page() unless @site;

    my %filled = map { $_->[1] =~ /\S/ ? ($_->[0] => 1) : () } @typed;
    my @missing = grep { !$filled{$_} } required_names($REQUIRED);
    my @emails = distinct(map { $_->[0] eq 'email' && $_->[1] =~ /\S/ ? trim($_->[1]) : () } @typed);
    my $visitor = @emails == 1 ? valid_address($emails[0]) : undef;
    my $bad_email = @emails && !defined $visitor;
    # A token signed here but sent too soon or too late: the form again, with what was typed,
    # never a thanks page that hides that nothing went.
    return form_again(\@typed, \@missing, $bad_email, $token_again) if @missing || $bad_email || $token_again;

    my @to = $recipient eq 'to' ? chosen_recipient(\@typed, \@site) : @site;
    return recipient_refused_page() unless @to;

    # One token, one message; when its use cannot be noted, the message goes but no reply.
    my $token_kept = 1;
    if (defined $token) {
        my $used = token_used($private, $token);
        return form_again(\@typed, [], 0, 'used') if $used;
        $token_kept = defined $used;
    }

    my $lines = join q{}, map { "$_->[0]: " . indented($_->[1]) . "\n" } @typed;
    my $mail = mail_text(to => \@to, from => $to[0], reply_to => $visitor, subject => $SUBJECT, body => $lines);
    $private = private_dir() unless $own{$TIME_FIELD};
    # The form mail reaches only the site's own addresses, so it goes even when the budget
    # cannot be kept; a reply to a stranger goes only when every limit holds.
    my ($budget, $kept) = budget($private, 1);
    my $failure = $budget ? send_mail($mail, $to[0]) : 'the sending budget of this hour is spent';
    return keep_page($private, $mail, $failure, !$budget) if $failure;
    $request{mail_went_from} = $private;

    send_reply($private, $visitor, $to[0]) if $SEND_REPLY eq '1' && defined $visitor && $kept && $token_kept;

    return thanks_page(\@typed);
}

sub language {
    $request{language} = visitor_language() unless defined $request{language};
    return $request{language};
}

# The visitor's language: the form's own field, else the browser's first choice of the two,
# else the setting.
sub visitor_language {
    my ($field) = @_;
    return $field             if defined $field && ($field eq 'nl' || $field eq 'en');
    return browser_language() if defined $ENV{HTTP_ACCEPT_LANGUAGE};
    return $LANGUAGE eq 'en' ? 'en' : 'nl';
}
