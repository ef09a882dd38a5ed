********* Variable Labels ************
label variable q1 `"[q1] :: Your gender?"'
label variable q2_1 `"[COL_1] :: Colours you like_1"'
label variable q2_2 `"[COL_2] :: Colours you like_2"'
label variable E3 `"[q3ez0] :: Rate the <p>product</p> - OR"'
label variable q3e1 `"[q3e1] :: Rate the <p>product</p> - Taste"'
label variable q3e2 `"[q3e2] :: Rate the <p>product</p> - Price"'
label variable q3ez1 `"[q3e-1] :: Rate the <p>product</p> - "'
label variable q4_z1 `"[LOOP_z1] :: Brands - OR_1"'
label variable q4_z2 `"[LOOP_z2] :: Brands - OR_2"'
label variable q5_z1 `"[q5s100001] :: Bought it? : Brand A"'
label variable q5_z2 `"[q5s100002] :: Bought it? : Brand B"'
label variable q7_1 `"[q7_1] :: Say "why"_1"'
label variable q7_2 `"[q7_2] :: Say "why"_2"'
label variable q8 `"[q8] :: Never asked"'
label variable q9_1 `"[q9_1] :: Where is it kept?_1"'
label variable q9_2 `"[q9_2] :: Where is it kept?_2"'
label variable q10 `"[q10] :: Income"'

#delimit ;
label define cf__4 
100001   `"Brand A"'
100002   `"Brand B"'
, replace;
label value q4_z1 q4_z2  cf__4;
label define cf_1 
1   `"Male"'
2   `"Female"'
, replace;
label value q1  cf_1;
label define cf_2 
1   `"Red"'
2   `"Green"'
3   `"Blue"'
, replace;
label value q2_1 q2_2  cf_2;
label define cf_3 
1   `"Good"'
2   `"Bad"'
, replace;
label value q3e1 q3e2 q3ez1  cf_3;
label define cf_5 
1   `"Yes"'
2   `"No"'
, replace;
label value q5_z1 q5_z2  cf_5;
label define cf_8 
1   `"A"'
2   `"It's \`special'"'
3   `"Costs \$5"'
4   `"One; two"'
, replace;
label value q8  cf_8;
label define ol_1 
100005   `"Smell"'
, replace;
label value E3  ol_1;
label define ol_2 
1   `"Price"'
99008   `"Other"'
100010   `"He said 'hi'"'
100011   `"line1\nline2"'
, replace;
label value q7_1 q7_2  ol_2;
label define ol_3 
100012   `"a\nb\nc"'
100013   `"C:\new\folder"'
100014   `"éééééééééééééééééééééééééééééééééééééééééééééééééé한한한한한한한한한한"'
, replace;
label value q9_1 q9_2  ol_3;
#delimit cr
