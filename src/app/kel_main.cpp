#include <allegro.h>

#include <cstdlib>
#include <ctime>

#include "kel_game.h"

int main()
{
    srand(time(0));
    Kel_app *app = new Kel_app;
    app->menu();
}
END_OF_MAIN()
