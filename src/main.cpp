// Entry routine of the editor.
#include "app/startup.h"

int main(int argc, char** argv) {
    return kestrova::runApplication(argc, argv);
}
