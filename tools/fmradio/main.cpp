#include "fmradio/App.h"

int main(int argc, char** argv) { return fmradio::runFmradio(argc, argv); }
