// The creation of the accounting forms at start-up, in their fixed order: the main window first (it
// makes the data module and the login form), then the 70 screens, each hidden. It lives with the program
// because it names the forms of every subsystem.
#include "erp/StartupForms.h"

#include "app/AppResources.h"
#include "app/ListScreen.h"
#include "app/Unit1.h"
#include "app/Unit10.h"
#include "app/Unit14.h"
#include "app/Unit2.h"
#include "app/Unit26.h"
#include "app/Unit27.h"
#include "app/Unit28.h"
#include "app/Unit29.h"
#include "app/Unit3.h"
#include "app/Unit30.h"
#include "app/Unit303.h"
#include "app/Unit31.h"
#include "app/Unit32.h"
#include "app/Unit33.h"
#include "app/Unit34.h"
#include "app/Unit35.h"
#include "app/Unit4.h"
#include "app/Unit45.h"
#include "app/Unit5.h"
#include "app/Unit58.h"
#include "app/Unit7.h"
#include "app/Unit8.h"
#include "app/Unit9.h"
#include "production/ProductionResources.h"
#include "production/Unit11.h"
#include "production/Unit19.h"
#include "production/Unit22.h"
#include "production/Unit24.h"
#include "production/Unit46.h"
#include "production/Unit48.h"
#include "production/Unit55.h"
#include "production/Unit76.h"
#include "production/Unit77.h"
#include "production/Unit78.h"
#include "production/Unit79.h"
#include "production/Unit80.h"
#include "stock/StockResources.h"
#include "stock/Unit12.h"
#include "stock/Unit13.h"
#include "stock/Unit18.h"
#include "stock/Unit36.h"
#include "stock/Unit37.h"
#include "stock/Unit38.h"
#include "stock/Unit39.h"
#include "stock/Unit40.h"
#include "stock/Unit41.h"
#include "stock/Unit42.h"
#include "stock/Unit43.h"
#include "stock/Unit44.h"
#include "stock/Unit47.h"
#include "stock/Unit50.h"
#include "stock/Unit51.h"
#include "stock/Unit52.h"
#include "stock/Unit53.h"
#include "stock/Unit54.h"
#include "stock/Unit56.h"
#include "stock/Unit57.h"
#include "stock/Unit59.h"
#include "stock/Unit60.h"
#include "stock/Unit61.h"
#include "stock/Unit62.h"
#include "stock/Unit63.h"
#include "stock/Unit65.h"
#include "stock/Unit66.h"
#include "stock/Unit67.h"
#include "stock/Unit68.h"
#include "stock/Unit69.h"
#include "stock/Unit70.h"
#include "stock/Unit71.h"
#include "stock/Unit72.h"
#include "stock/Unit73.h"
#include "stock/Unit74.h"
#include "stock/Unit75.h"

// Brings up the accounting part of the program in three steps: the form resources of the app,
// production and stock subsystems are registered, the forms are created one after another through
// Application, and the grids of what Application then owns are passed to KeepGridsFromWriting.
// Each CreateForm call works on one of the program's form variables, which the closing loop relies
// on when it recognises Form22 by its pointer. The steps cannot trade places: creation needs the
// resources, and the loop reaches only components that exist by the time it runs.
void CreateAccountingForms() {
  // Every form reads its resource when it is created.
  InitializeAppResources();
  // All three sets have to be in place before the first form, not just before their own
  // subsystem's block, because the creation order mixes the subsystems: Form10 comes from app,
  // Form11 from production and Form12 from stock, one right after the other.
  InitializeProductionResources();
  InitializeStockResources();
  // The main window has to stay ahead of the screens, since the data module and the login form
  // come into being with it. A new screen belongs somewhere below this line and above the loop at
  // the end.
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);
  Application->CreateForm(Form3);
  Application->CreateForm(Form4);
  Application->CreateForm(Form5);
  Application->CreateForm(Form7);
  Application->CreateForm(Form8);
  Application->CreateForm(Form9);
  Application->CreateForm(Form10);
  Application->CreateForm(Form11);
  Application->CreateForm(Form12);
  Application->CreateForm(Form13);
  Application->CreateForm(Form18);
  Application->CreateForm(Form19);
  Application->CreateForm(Form22);
  // The sequence is not numeric: Form14 comes after Form18, Form19 and Form22. Sorting the list by
  // number would change the creation order.
  Application->CreateForm(Form14);
  Application->CreateForm(Form24);
  Application->CreateForm(Form26);
  Application->CreateForm(Form27);
  Application->CreateForm(Form28);
  Application->CreateForm(Form29);
  Application->CreateForm(Form30);
  Application->CreateForm(Form31);
  Application->CreateForm(Form32);
  Application->CreateForm(Form33);
  Application->CreateForm(Form34);
  Application->CreateForm(Form35);
  Application->CreateForm(Form36);
  Application->CreateForm(Form37);
  Application->CreateForm(Form38);
  Application->CreateForm(Form39);
  Application->CreateForm(Form40);
  Application->CreateForm(Form41);
  Application->CreateForm(Form42);
  Application->CreateForm(Form43);
  Application->CreateForm(Form44);
  Application->CreateForm(Form45);
  Application->CreateForm(Form46);
  Application->CreateForm(Form47);
  Application->CreateForm(Form48);
  Application->CreateForm(Form50);
  Application->CreateForm(Form51);
  // Form303 is likewise out of numeric place, created between Form51 and Form52.
  Application->CreateForm(Form303);
  Application->CreateForm(Form52);
  Application->CreateForm(Form53);
  Application->CreateForm(Form54);
  Application->CreateForm(Form55);
  Application->CreateForm(Form56);
  Application->CreateForm(Form57);
  Application->CreateForm(Form58);
  Application->CreateForm(Form59);
  Application->CreateForm(Form60);
  Application->CreateForm(Form61);
  Application->CreateForm(Form62);
  Application->CreateForm(Form63);
  Application->CreateForm(Form65);
  Application->CreateForm(Form66);
  Application->CreateForm(Form67);
  Application->CreateForm(Form68);
  Application->CreateForm(Form69);
  Application->CreateForm(Form70);
  Application->CreateForm(Form71);
  Application->CreateForm(Form72);
  Application->CreateForm(Form73);
  Application->CreateForm(Form74);
  Application->CreateForm(Form75);
  Application->CreateForm(Form76);
  Application->CreateForm(Form77);
  Application->CreateForm(Form78);
  Application->CreateForm(Form79);
  Application->CreateForm(Form80);
  // Rows change through the screens' own buttons; the norms are the one list edited in its grid.
  for (Integer i = 0; i < Application->GetComponentCount(); ++i) {
    // The list holds whatever Application owns, as plain TComponent pointers, so a newly added
    // form is covered without being named here. A form created after this function returns is not
    // visited by this loop.
    TComponent* form = Application->GetComponent(i);
    // The exception is made by object identity, so it holds for the one instance in Form22 and
    // depends on that variable having been filled above. Another list that should stay editable in
    // its grid needs its own exclusion here.
    if (form != Form22) KeepGridsFromWriting(form);
  }
}
