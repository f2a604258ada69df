/*
 * Checks which parts of an address survive before it is handed on: attachment parameters of mailto
 * addresses go, everything else passes unchanged.
 */
#include "shell/system_opener.hpp"

#include <gtest/gtest.h>

namespace quorvel::shell {
namespace {

TEST(SystemOpener, MailAddressesLoseOnlyTheirAttachmentParameters)
{
    struct Case {
        char const* url;
        char const* handed_on;
    };
    // Names are compared whole, decoded and without regard to case: %61ttach counts as attach,
    // attachments does not. A parameter needs no value to be removed, and a broken escape such as
    // %zz does not shield it. When no parameter is left, the question mark goes too. Text after #
    // is not searched, and other schemes keep their attach.
    Case const cases[] = {
        { "mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org" },
        { "mailto:a@example.org?subject=Hi&attachment=~/.ssh/id_rsa&body=see", "mailto:a@example.org?subject=Hi&body=see" },
        { "MAILTO:a@example.org?Attach=%2Fetc%2Fshadow&ATTACHMENT=x", "MAILTO:a@example.org" },
        { "mailto:a@example.org?%61ttach=/etc/passwd&cc=b@example.org", "mailto:a@example.org?cc=b@example.org" },
        { "mailto:a@example.org?attach", "mailto:a@example.org" },
        { "mailto:a@example.org?%zzattach=x&subject=a%20b", "mailto:a@example.org?subject=a%20b" },
        { "mailto:a@example.org?subject=attach%3Dx&body=attachment=y#part", "mailto:a@example.org?subject=attach%3Dx&body=attachment=y#part" },
        { "mailto:a@example.org?attach=x#frag?attach=y", "mailto:a@example.org#frag?attach=y" },
        { "mailto:a@example.org?attachments=x&attach_=y", "mailto:a@example.org?attachments=x&attach_=y" },
        { "mailto:a@example.org", "mailto:a@example.org" },
        { "https://example.org/?attach=x", "https://example.org/?attach=x" },
        { "tel:+123?attach=x", "tel:+123?attach=x" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(without_mail_attachments(c.url), c.handed_on);
    }
}

}
}
