// The character-select shortcuts: the hidden character and the older-edition characters
// chosen with a held key or pad button instead of the game's own codes.
#pragma once

// Once per UI pass, while a game image is loaded.
void shortcuts_pass(void);
