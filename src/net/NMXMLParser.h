#pragma once
// Codec number 1: reserved, writes and reads nothing.

#include "net/NMParser.h"

class NMXMLParser : public NMParser {
  public:
    NMXMLParser() : NMParser(1) {}
};
