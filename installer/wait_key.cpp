/*
 * Waits for a key, dropping an extended key's second code.
 */
#include "console.h"
#include "install_app.h"

int wait_key() {
  const int key = con::getch();
  if (key == 0) con::getch();
  return key;
}
