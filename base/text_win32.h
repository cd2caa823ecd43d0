// Text for Windows' wide-character functions.
#pragma once

const wchar_t *W(const char *utf8); // four rotating buffers of 2,048 wide characters
