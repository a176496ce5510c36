// Documents that are not well-formed, each breaking a different rule: the DOM and the
// streaming reader refuse every one of them.
#pragma once

inline const char* const kNotWellFormedXml[] = {
    "",
    "plain text",
    "<a><b></a>",
    "<a>\n<b>\n</a>",
    "<a>&undeclared;</a>",
    "<?xml version='1.0'?><a>caf\xe9</a>", // Latin-1 byte in a UTF-8 document
    "<a><![CDATA[ open",
    "<a/><b/>",
};
