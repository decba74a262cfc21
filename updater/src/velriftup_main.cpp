/*
 * Starts the shared updater with the kVelriftup edition's settings.
 */
#include "updater_run.h"

int main(int argc, char** argv) {
    return varnholt::updater::updaterMain(varnholt::updater::kVelriftup, argc, argv);
}
