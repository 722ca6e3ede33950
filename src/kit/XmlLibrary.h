#pragma once
// libxml2, set up once for every parser of the game: started, and no parse ever loads anything
// besides the bytes it was handed (a DTD, an entity or an include naming a file, a FIFO or an
// address is never opened, whatever the options).

void initXmlLibrary();
